#pragma once
// cBspChunkWriter: writes level chunks into a byte vector, each a kind and a size (both 32-bit
// little-endian) and then its records; the size is patched in when the chunk ends. The level
// save and the level builder both write through it, so the two frame chunks alike.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

class cBspChunkWriter
{
public:
    explicit cBspChunkWriter(std::vector<uint8_t>& out) : m_out(out) {}
    void Begin(int kind)
    {
        m_header = m_out.size();
        Int(kind);
        Int(0);
    }
    void End()
    {
        const int32_t size = (int32_t)(m_out.size() - m_header - 8);
        std::memcpy(m_out.data() + m_header + 4, &size, 4);
    }
    void Put(const void* data, size_t size)
    {
        if (size == 0)
            return;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        m_out.insert(m_out.end(), p, p + size);
    }
    void Int(int32_t v) { Put(&v, 4); }
    void Float(float v) { Put(&v, 4); }
    template <class T> void Record(const T& r) { Put(&r, sizeof(T)); }
    template <class T> void Records(const std::vector<T>& v)
    {
        Put(v.data(), v.size() * sizeof(T));
    }
    // The record count, then the records.
    template <class T> void CountedRecords(const std::vector<T>& v)
    {
        Int((int32_t)v.size());
        Records(v);
    }

private:
    std::vector<uint8_t>& m_out;
    size_t m_header = 0;
};
