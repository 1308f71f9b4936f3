#pragma once
// Little-endian fields of the joints' records in a saved game: ints as 32-bit values, floats as
// 32-bit IEEE values, vectors as three floats, no tags or lengths. A record is built in a byte
// array field by field and written whole; read whole, then taken apart.

#include "foundation/math/Vector3.h"

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

class cRecordWriter
{
public:
    explicit cRecordWriter(uint8_t* bytes) : m_bytes(bytes) {}
    void Int(int32_t v)
    {
        const uint32_t u = uint32_t(v);
        for (int i = 0; i < 4; ++i)
            m_bytes[m_at++] = uint8_t(u >> (8 * i));
    }
    void Float(float f) { Int(std::bit_cast<int32_t>(f)); }
    void Vector(const cVector3& v)
    {
        Float(v.x);
        Float(v.y);
        Float(v.z);
    }
    size_t Size() const { return m_at; }

private:
    uint8_t* m_bytes;
    size_t m_at = 0;
};

class cRecordReader
{
public:
    explicit cRecordReader(const uint8_t* bytes) : m_bytes(bytes) {}
    int32_t Int()
    {
        uint32_t u = 0;
        for (int i = 0; i < 4; ++i)
            u |= uint32_t(m_bytes[m_at++]) << (8 * i);
        return int32_t(u);
    }
    // Floats that are not finite mark the record as damaged.
    float Float()
    {
        const float f = std::bit_cast<float>(Int());
        if (!std::isfinite(f))
            m_finite = false;
        return f;
    }
    cVector3 Vector()
    {
        const float x = Float();
        const float y = Float();
        const float z = Float();
        return cVector3(x, y, z);
    }
    size_t Size() const { return m_at; }
    bool AllFinite() const { return m_finite; }

private:
    const uint8_t* m_bytes;
    size_t m_at = 0;
    bool m_finite = true;
};
