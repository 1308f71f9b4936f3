#pragma once
// cMatrix3: a 3x3 float rotation for row vectors (v' = v * M), row-major, m[r][c].
//
// Row i of a rotation is the image of unit axis i: row 0 right, row 1 up, row 2 forward. The
// elementary rotations are Direct3D's left-handed ones, and a product A * B applies A first.
// The rotation builders write every element, so the target needs no clearing. The default
// constructor leaves the elements as they are.

#include "foundation/math/Vector3.h"

class cMatrix3
{
public:
    // Rz(z) * Rx(x) * Ry(y), angles in degrees; an entity's angle triple goes in as (z, x, y).
    cMatrix3& SetRotationDegrees(float angleZ, float angleX, float angleY);
    // Ry(yaw) * Rx(pitch), from the sines and cosines.
    cMatrix3& SetRotationYX(float sinYaw, float cosYaw, float sinPitch, float cosPitch)
    {
        m[0][0] = cosYaw;
        m[0][1] = sinYaw * sinPitch;
        m[0][2] = -sinYaw * cosPitch;
        m[1][0] = 0.0f;
        m[1][1] = cosPitch;
        m[1][2] = sinPitch;
        m[2][0] = sinYaw;
        m[2][1] = -cosYaw * sinPitch;
        m[2][2] = cosYaw * cosPitch;
        return *this;
    }
    // Rx(pitch) * Ry(yaw), from the sines and cosines.
    cMatrix3& SetRotationXY(float sinPitch, float cosPitch, float sinYaw, float cosYaw)
    {
        m[0][0] = cosYaw;
        m[0][1] = 0.0f;
        m[0][2] = -sinYaw;
        m[1][0] = sinPitch * sinYaw;
        m[1][1] = cosPitch;
        m[1][2] = sinPitch * cosYaw;
        m[2][0] = cosPitch * sinYaw;
        m[2][1] = -sinPitch;
        m[2][2] = cosPitch * cosYaw;
        return *this;
    }
    cMatrix3& SetIdentity()
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                m[r][c] = r == c ? 1.0f : 0.0f;
        return *this;
    }

    cVector3 GetRow(int r) const { return cVector3(m[r][0], m[r][1], m[r][2]); }
    void SetRow(int r, const cVector3& v)
    {
        m[r][0] = v.x;
        m[r][1] = v.y;
        m[r][2] = v.z;
    }

    float m[3][3];
};
static_assert(sizeof(cMatrix3) == 36, "cMatrix3 is nine packed floats");

inline constexpr cMatrix3 g_identity33 = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
inline constexpr cMatrix3 g_zero33 = {{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}}};

// out = a * b (a applied first). out may be a or b.
inline cMatrix3& MulMatrix33(const cMatrix3& a, const cMatrix3& b, cMatrix3& out)
{
    cMatrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    out = r;
    return out;
}
[[nodiscard]] inline cMatrix3 MulMatrix33(const cMatrix3& a, const cMatrix3& b)
{
    cMatrix3 r;
    MulMatrix33(a, b, r);
    return r;
}

// out = v * M. out may be v.
inline cVector3& MulVectorMatrix33(const cVector3& v, const cMatrix3& M, cVector3& out)
{
    const float x = v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0];
    const float y = v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1];
    const float z = v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2];
    out.Set(x, y, z);
    return out;
}
// v * M by value; v itself is left alone (write v = MulVectorMatrix33(v, M) to turn it).
[[nodiscard]] inline cVector3 MulVectorMatrix33(const cVector3& v, const cMatrix3& M)
{
    cVector3 r;
    MulVectorMatrix33(v, M, r);
    return r;
}
