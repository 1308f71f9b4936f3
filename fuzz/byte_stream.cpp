// Drives cByteStream with the operations a received message can cause (writes, reads with any
// count, strings with any destination size, seeks with any offset, borrowed blocks, limits) and
// checks every result against a plain byte-vector model. Destinations and borrowed blocks are
// heap blocks of exactly their size, so a single byte out of bounds shows under AddressSanitizer.
//
// Input: byte 0 picks the grow size; then operations, each an opcode byte and its arguments
// taken from the following bytes (missing bytes read as 0).
#include "foundation/stream/ByteStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
class cInput
{
public:
    cInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    int32_t Int32()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    int16_t Int16() { return int16_t(uint16_t(Byte() | (Byte() << 8))); }
    std::vector<uint8_t> Bytes(size_t n)
    {
        std::vector<uint8_t> out;
        while (n-- > 0 && m_at < m_size)
            out.push_back(m_data[m_at++]);
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The stream as its contract describes it.
struct tModel
{
    std::vector<uint8_t> m_data;
    int64_t m_position = 0;
    bool m_borrowed = false;
    int m_limit = -1;
};

void Check(bool condition)
{
    if (!condition)
        abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cInput in(data, size);
    static const int kGrowSizes[] = {0, 1, 3, 16, 1024, 32768, -5};
    cByteStream stream(kGrowSizes[in.Byte() % 7], 0);
    tModel model;
    std::vector<std::unique_ptr<uint8_t[]>> blocks;   // borrowed blocks outlive the stream's use

    for (int op = 0; op < 4096 && !in.Done(); ++op)
    {
        switch (in.Byte() % 9)
        {
        case 0:   // Write
        {
            const std::vector<uint8_t> bytes = in.Bytes(in.Byte());
            const int result = stream.Write(bytes.data(), int(bytes.size()));
            const int64_t end = model.m_position + int64_t(bytes.size());
            const bool refused = model.m_borrowed || (model.m_limit > 0 && end > model.m_limit && !bytes.empty());
            Check(result == (refused ? 0 : 1));
            if (!refused)
            {
                if (int64_t(model.m_data.size()) < end)
                    model.m_data.resize(size_t(end));
                std::copy(bytes.begin(), bytes.end(), model.m_data.begin() + model.m_position);
                model.m_position = end;
            }
            break;
        }
        case 1:   // Read with any count
        {
            const int count = (in.Byte() & 1) ? in.Int32() : int(in.Byte()) - 16;
            int got = -1;
            const uint8_t* p = stream.Read(count, got);
            if (count <= 0)
            {
                Check(p == nullptr && got == 0);
                break;
            }
            if (model.m_data.empty())
            {
                // Null before any buffer exists, else the (empty) end of the buffer.
                Check(got == 0);
                break;
            }
            const int64_t left = int64_t(model.m_data.size()) - model.m_position;
            const int64_t expected = count < left ? count : left;
            Check(got == expected && p != nullptr);
            Check(p >= stream.GetBuffer() && p + got <= stream.GetBuffer() + stream.GetLength());
            Check(memcmp(p, model.m_data.data() + model.m_position, size_t(got)) == 0);
            model.m_position += got;
            break;
        }
        case 2:   // ReadString into a destination of exactly max bytes
        {
            const int max = in.Int16() % 300;
            std::unique_ptr<char[]> destination(new char[max > 0 ? size_t(max) : 1]);
            const int result = stream.ReadString(destination.get(), max);
            if (max <= 0)
            {
                Check(result == cByteStream::READSTRING_END);
                break;
            }
            size_t end = size_t(model.m_position);
            while (end < model.m_data.size() && model.m_data[end] != 0)
                ++end;
            const size_t length = end - size_t(model.m_position);
            const size_t stored = length < size_t(max - 1) ? length : size_t(max - 1);
            if (stored > 0)
                Check(memcmp(destination.get(), model.m_data.data() + model.m_position, stored) == 0);
            Check(destination[stored] == 0);
            if (end >= model.m_data.size())
            {
                Check(result == cByteStream::READSTRING_END);
                model.m_position = int64_t(model.m_data.size());
            }
            else
            {
                Check(result == (stored < length ? cByteStream::READSTRING_TRUNCATED : cByteStream::READSTRING_OK));
                model.m_position = int64_t(end) + 1;
            }
            break;
        }
        case 3:   // Seek with any offset and origin
        {
            const int origin = int(in.Byte() % 5);
            const int offset = (in.Byte() & 1) ? in.Int32() : int(in.Byte()) - 128;
            const int result = stream.Seek(offset, origin);
            const int64_t base = origin == 0 ? 0 : origin == 1 ? model.m_position : int64_t(model.m_data.size());
            const int64_t target = base + offset;
            if (origin > 2 || target < 0 || target > int64_t(model.m_data.size()))
                Check(result == -1);
            else
            {
                Check(result == target);
                model.m_position = target;
            }
            break;
        }
        case 4:   // Empty
            stream.Empty();
            model.m_data.clear();
            model.m_position = 0;
            model.m_borrowed = false;
            break;
        case 5:   // Rewind
            stream.Rewind();
            model.m_position = 0;
            break;
        case 6:   // SetBuf on a received block
        {
            const std::vector<uint8_t> bytes = in.Bytes(in.Byte());
            blocks.emplace_back(new uint8_t[bytes.size() + 1]);
            if (!bytes.empty())
                std::memcpy(blocks.back().get(), bytes.data(), bytes.size());
            stream.SetBuf(blocks.back().get(), int(bytes.size()));
            model.m_data = bytes;
            model.m_position = 0;
            model.m_borrowed = true;
            break;
        }
        case 7:   // A limit
        {
            const int limit = in.Int16();
            stream.SetLimit(limit);
            model.m_limit = limit;
            break;
        }
        default:   // A fixed-width field, as the message readers take them
        {
            uint32_t value = 0xA5A5A5A5u;
            const int result = stream.ReadValue(value);
            const int64_t left = int64_t(model.m_data.size()) - model.m_position;
            if (left >= 4)
            {
                uint32_t expected;
                std::memcpy(&expected, model.m_data.data() + model.m_position, 4);
                Check(result == 1 && value == expected);
                model.m_position += 4;
            }
            else
            {
                Check(result == 0 && value == 0xA5A5A5A5u);
                if (!model.m_data.empty())
                    model.m_position += left;
            }
            break;
        }
        }
        Check(stream.GetPosition() == model.m_position);
        Check(stream.GetLength() == int64_t(model.m_data.size()));
        Check(stream.OwnsBuffer() == (model.m_borrowed ? 0 : 1));
        Check(stream.GetLength() <= stream.GetCapacity());
        if (!model.m_data.empty())
            Check(memcmp(stream.GetBuffer(), model.m_data.data(), model.m_data.size()) == 0);
    }
    return 0;
}
