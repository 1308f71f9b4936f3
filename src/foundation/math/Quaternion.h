#pragma once
// tQuaternion: a rotation as (x, y, z, w), the record of bind poses, key frames and animation
// files (four packed floats, in that order on disk too).
//
// QuaternionToMatrix gives the rotation for row vectors (v' = v * M), the same matrix in memory
// as a column-vector library keeps for the same quaternion. The quaternion is not normalised
// first: a key of length other than 1 scales as well as turns, and callers rely on that.

#include "foundation/math/Matrix4.h"

struct tQuaternion
{
    float x, y, z, w;
};
static_assert(sizeof(tQuaternion) == 16, "tQuaternion is four packed floats");

inline constexpr tQuaternion g_quaternionIdentity = {0.0f, 0.0f, 0.0f, 1.0f};

// Writes the three rotation rows, a zero translation row and the fixed column.
inline cMatrix4& QuaternionToMatrix(const tQuaternion& q, cMatrix4& out)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float xw = q.x * q.w, yw = q.y * q.w, zw = q.z * q.w;
    out.m[0][0] = 1.0f - 2.0f * (yy + zz);
    out.m[0][1] = 2.0f * (xy + zw);
    out.m[0][2] = 2.0f * (xz - yw);
    out.m[0][3] = 0.0f;
    out.m[1][0] = 2.0f * (xy - zw);
    out.m[1][1] = 1.0f - 2.0f * (xx + zz);
    out.m[1][2] = 2.0f * (yz + xw);
    out.m[1][3] = 0.0f;
    out.m[2][0] = 2.0f * (xz + yw);
    out.m[2][1] = 2.0f * (yz - xw);
    out.m[2][2] = 1.0f - 2.0f * (xx + yy);
    out.m[2][3] = 0.0f;
    out.m[3][0] = 0.0f;
    out.m[3][1] = 0.0f;
    out.m[3][2] = 0.0f;
    out.m[3][3] = 1.0f;
    return out;
}

// The Hamilton product a * b (a's rotation composed with b's as quaternions compose).
inline tQuaternion QuaternionMultiply(const tQuaternion& a, const tQuaternion& b)
{
    return tQuaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
                       a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
                       a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
