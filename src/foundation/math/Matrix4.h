#pragma once
// cMatrix4: a 4x4 float transform in the Direct3D layout for row vectors, m[r][c].
//
// Rows 0 to 2 hold the rotation in their first three columns and 0 in column 3; row 3 holds the
// translation and 1, so a point maps to p * R + t. A product A * B applies A first. The rotation
// builders write every element (translation 0, [3][3] 1). The default constructor leaves the
// elements as they are.

#include "foundation/math/Vector3.h"

class cMatrix4
{
public:
    // Ry(yaw) * Rx(pitch), from the sines and cosines.
    cMatrix4& SetRotationYX(float sinYaw, float cosYaw, float sinPitch, float cosPitch)
    {
        SetRows(cosYaw, sinYaw * sinPitch, -sinYaw * cosPitch,
                0.0f, cosPitch, sinPitch,
                sinYaw, -cosYaw * sinPitch, cosYaw * cosPitch);
        return *this;
    }
    // Rx(pitch) * Ry(yaw), from the sines and cosines.
    cMatrix4& SetRotationXY(float sinPitch, float cosPitch, float sinYaw, float cosYaw)
    {
        SetRows(cosYaw, 0.0f, -sinYaw,
                sinPitch * sinYaw, cosPitch, sinPitch * cosYaw,
                cosPitch * sinYaw, -sinPitch, cosPitch * cosYaw);
        return *this;
    }
    // Ry(yaw) * Rx(pitch) * Rz(roll), from the sines and cosines.
    cMatrix4& SetRotationYXZ(float sinYaw, float cosYaw, float sinPitch, float cosPitch, float sinRoll,
                             float cosRoll)
    {
        SetRows(cosYaw * cosRoll - sinYaw * sinPitch * sinRoll,
                cosYaw * sinRoll + sinYaw * sinPitch * cosRoll,
                -sinYaw * cosPitch,
                -cosPitch * sinRoll, cosPitch * cosRoll, sinPitch,
                sinYaw * cosRoll + cosYaw * sinPitch * sinRoll,
                sinYaw * sinRoll - cosYaw * sinPitch * cosRoll,
                cosYaw * cosPitch);
        return *this;
    }
    cMatrix4& SetIdentity()
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[r][c] = r == c ? 1.0f : 0.0f;
        return *this;
    }

    cVector3 GetRow(int r) const { return cVector3(m[r][0], m[r][1], m[r][2]); }
    cVector3 GetTranslation() const { return GetRow(3); }
    void SetTranslation(const cVector3& t)
    {
        m[3][0] = t.x;
        m[3][1] = t.y;
        m[3][2] = t.z;
    }

    float m[4][4];

private:
    // Writes the rotation rows, a zero translation and the fixed column.
    void SetRows(float m00, float m01, float m02, float m10, float m11, float m12, float m20,
                 float m21, float m22)
    {
        m[0][0] = m00, m[0][1] = m01, m[0][2] = m02, m[0][3] = 0.0f;
        m[1][0] = m10, m[1][1] = m11, m[1][2] = m12, m[1][3] = 0.0f;
        m[2][0] = m20, m[2][1] = m21, m[2][2] = m22, m[2][3] = 0.0f;
        m[3][0] = 0.0f, m[3][1] = 0.0f, m[3][2] = 0.0f, m[3][3] = 1.0f;
    }
};
static_assert(sizeof(cMatrix4) == 64, "cMatrix4 is sixteen packed floats");

inline constexpr cMatrix4 g_identity44 = {
    {{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}}};
inline constexpr cMatrix4 g_zero44 = {
    {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}}};

// Affine product, a applied first: rotation a.R * b.R, translation a.t * b.R + b.t, the fixed
// column 0, 0, 0, 1. out may be a or b.
inline cMatrix4& MultiplyMatrices(const cMatrix4& a, const cMatrix4& b, cMatrix4& out)
{
    cMatrix4 r;
    for (int i = 0; i < 4; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        r.m[i][3] = 0.0f;
    }
    r.m[3][0] += b.m[3][0];
    r.m[3][1] += b.m[3][1];
    r.m[3][2] += b.m[3][2];
    r.m[3][3] = 1.0f;
    out = r;
    return out;
}

// The rotation parts only: a.R * b.R, zero translation.
inline cMatrix4& MultiplyRotations(const cMatrix4& a, const cMatrix4& b, cMatrix4& out)
{
    cMatrix4 r;
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        r.m[i][3] = 0.0f;
    }
    r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
    r.m[3][3] = 1.0f;
    out = r;
    return out;
}

// v * R: turns a direction, no translation. out may be v.
inline cVector3& RotateVector(const cVector3& v, const cMatrix4& M, cVector3& out)
{
    const float x = v.x * M.m[0][0] + v.y * M.m[1][0] + v.z * M.m[2][0];
    const float y = v.x * M.m[0][1] + v.y * M.m[1][1] + v.z * M.m[2][1];
    const float z = v.x * M.m[0][2] + v.y * M.m[1][2] + v.z * M.m[2][2];
    out.Set(x, y, z);
    return out;
}

// p * R + t: no fourth coordinate, no division. out may be p.
inline cVector3& TransformPoint(const cVector3& p, const cMatrix4& M, cVector3& out)
{
    const float x = p.x * M.m[0][0] + p.y * M.m[1][0] + p.z * M.m[2][0] + M.m[3][0];
    const float y = p.x * M.m[0][1] + p.y * M.m[1][1] + p.z * M.m[2][1] + M.m[3][1];
    const float z = p.x * M.m[0][2] + p.y * M.m[1][2] + p.z * M.m[2][2] + M.m[3][2];
    out.Set(x, y, z);
    return out;
}

inline cVector3& TransformPointAssign(cVector3& p, const cMatrix4& M) { return TransformPoint(p, M, p); }

// The general inverse. A singular matrix (determinant exactly 0, or not finite) gives the
// identity and, when asked, *invertible = 0.
cMatrix4 InvertMatrix(const cMatrix4& M, int* invertible = nullptr);
