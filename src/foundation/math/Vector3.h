#pragma once
// cVector3: three floats, the position, direction, velocity and angle-triple type of all geometry
// code, with the vector arithmetic every subsystem compiles in.
//
// The default constructor leaves the components as they are (arrays of vectors cost nothing to
// make). Zero tests are exact comparisons with 0.0: a zero vector is never normalised, and a
// division by zero yields non-finite components without a report. Routines with an out vector
// take it first and also return it.

#include <cmath>
#include <cstdint>

class cVector3
{
public:
    cVector3() = default;
    constexpr cVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    cVector3& Set(float x_, float y_, float z_)
    {
        x = x_;
        y = y_;
        z = z_;
        return *this;
    }
    float Length() const { return sqrtf(x * x + y * y + z * z); }
    // 1 after dividing by the length; 0 and the vector unchanged when the length is 0.
    int Normalize()
    {
        const float length = Length();
        if (length == 0.0f)
            return 0;
        const float inv = 1.0f / length;
        x *= inv;
        y *= inv;
        z *= inv;
        return 1;
    }

    // Component i: 0 x, 1 y, 2 z.
    float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    float x, y, z;
};
static_assert(sizeof(cVector3) == 12, "cVector3 is three packed floats");

inline constexpr cVector3 g_axisX(1.0f, 0.0f, 0.0f);
inline constexpr cVector3 g_axisY(0.0f, 1.0f, 0.0f);
inline constexpr cVector3 g_axisZ(0.0f, 0.0f, 1.0f);
inline constexpr cVector3 g_axisNegX(-1.0f, 0.0f, 0.0f);
inline constexpr cVector3 g_axisNegY(0.0f, -1.0f, 0.0f);
inline constexpr cVector3 g_axisNegZ(0.0f, 0.0f, -1.0f);
inline constexpr cVector3 g_vectorZero(0.0f, 0.0f, 0.0f);
// +X, +Y, +Z, -X, -Y, -Z
inline constexpr cVector3 g_axisDirections[6] = {g_axisX,    g_axisY,    g_axisZ,
                                                 g_axisNegX, g_axisNegY, g_axisNegZ};

inline cVector3& VectorAdd(cVector3& out, const cVector3& a, const cVector3& b)
{
    out.Set(a.x + b.x, a.y + b.y, a.z + b.z);
    return out;
}
[[nodiscard]] inline cVector3 VectorAdd(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline cVector3& VectorSubtract(cVector3& out, const cVector3& a, const cVector3& b)
{
    out.Set(a.x - b.x, a.y - b.y, a.z - b.z);
    return out;
}
[[nodiscard]] inline cVector3 VectorSubtract(const cVector3& a, const cVector3& b)
{
    return cVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// a becomes a + b; out receives it.
inline cVector3& VectorAddAssign(cVector3& out, cVector3& a, const cVector3& b)
{
    a.Set(a.x + b.x, a.y + b.y, a.z + b.z);
    out = a;
    return out;
}

inline cVector3& VectorScale(cVector3& out, const cVector3& v, float s)
{
    out.Set(v.x * s, v.y * s, v.z * s);
    return out;
}
[[nodiscard]] inline cVector3 VectorScale(const cVector3& v, float s)
{
    return cVector3(v.x * s, v.y * s, v.z * s);
}

// v becomes v * s; out receives it.
inline cVector3& VectScaleAssign(cVector3& out, cVector3& v, float s)
{
    v.Set(v.x * s, v.y * s, v.z * s);
    out = v;
    return out;
}

// One division, then three multiplications.
inline cVector3& DivideVector(cVector3& out, const cVector3& v, float s)
{
    const float inv = 1.0f / s;
    out.Set(v.x * inv, v.y * inv, v.z * inv);
    return out;
}

inline cVector3& VectorNegate(cVector3& out, const cVector3& v)
{
    out.Set(-v.x, -v.y, -v.z);
    return out;
}
[[nodiscard]] inline cVector3 VectorNegate(const cVector3& v) { return cVector3(-v.x, -v.y, -v.z); }

inline cVector3& CrossProduct(cVector3& out, const cVector3& a, const cVector3& b)
{
    out.Set(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    return out;
}
[[nodiscard]] inline cVector3 CrossProduct(const cVector3& a, const cVector3& b)
{
    return cVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The vector at unit length (a zero vector stays zero).
inline cVector3 Normalised(cVector3 v)
{
    v.Normalize();
    return v;
}

// The point a fraction t of the way from a to b.
inline cVector3 Lerp(const cVector3& a, const cVector3& b, float t)
{
    return cVector3(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t);
}

inline float DotProduct(const cVector3& a, const cVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Bit i set when component i is below 0: picks the box corners nearest to and farthest from a
// plane.
inline int GetSignBits(const cVector3& v)
{
    return (v.x < 0.0f ? 1 : 0) | (v.y < 0.0f ? 2 : 0) | (v.z < 0.0f ? 4 : 0);
}

// Grows an axis-aligned box (box[0] the minimum corner, box[1] the maximum) to hold the point.
inline void ExtendAABB(const cVector3& point, cVector3* box)
{
    for (int i = 0; i < 3; ++i)
    {
        if (point[i] < box[0][i])
            box[0][i] = point[i];
        if (point[i] > box[1][i])
            box[1][i] = point[i];
    }
}
