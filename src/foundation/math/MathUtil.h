#pragma once
// The scalar and angle routines of the math unit: sine and cosine, rounding, the fast inverse
// square root, look matrices from directions and angle triples back from rotations.
//
// Trigonometric routines take radians; angle triples are degrees (x about X, y about Y, z about
// Z). Zero tests are exact comparisons with 0.0: there are no epsilons here.

#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/math/Matrix3.h"
#include "foundation/math/Matrix4.h"
#include "foundation/math/Vector3.h"

// Degrees to radians.
inline constexpr float kDegToRad = 0.017453292f;
// Radians to degrees as MatrixToAngles gives them (one unit in the last place below 180/pi).
inline constexpr float kRadToDegAngles = 57.295776f;
// Radians to degrees as AngleAroundAxis gives them (the float nearest to 180/pi).
inline constexpr float kRadToDegAxis = 57.29578f;

inline float SinF(float radians) { return sinf(radians); }
inline float CosF(float radians) { return cosf(radians); }
inline float FAbs(float x) { return fabsf(x); }
// Rounds in the current rounding mode (to nearest unless someone changed it).
inline int FloatToInt(float x) { return static_cast<int>(lrintf(x)); }

// 1 / sqrt(x) by the bit-trick estimate and three Newton steps: good to float precision for
// positive normal x. 0, denormals, negatives, infinities and NaN give meaningless results;
// callers pass lengths that are known to be above 0. Inline, so that loops over it vectorise.
inline float InvSqrt(float x)
{
    const uint32_t bits = std::bit_cast<uint32_t>(x);
    // x / 2 by lowering the exponent by one.
    const float half = std::bit_cast<float>(bits - 0x800000u);
    float y = std::bit_cast<float>((0xBE6EB508u - bits) >> 1);
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return y;
}

// atan (t) for t in [0, 1] given t and t * t: the polynomial FastAtan2 unfolds by the octant.
// All but the last multiply read only t2, so a caller that has t2 first can take the square
// root for t beside it.
inline float FastAtanSeries(float t, float t2)
{
    // Estrin's scheme: the pairs and powers are independent, so the chain stays short.
    const float t4 = t2 * t2;
    const float t8 = t4 * t4;
    const float p0 = -0.3333314528f + 0.1999355085f * t2;
    const float p1 = -0.1420889944f + 0.1065626393f * t2;
    const float p2 = -0.0752896400f + 0.0429096138f * t2;
    const float p3 = -0.0161657367f + 0.0028662257f * t2;
    const float q = (p0 + p1 * t4) + (p2 + p3 * t4) * t8;
    return t + t * (t2 * q);
}

// atan2 (y, x) in radians, within 2e-7 of the exact angle, several times cheaper than the
// library's: the smaller of |x| and |y| over the larger, an odd polynomial of degree 17 on
// [0, 1] (Abramowitz and Stegun 4.4.49, error below 1e-8), unfolded by the octant. Signs of
// zero and the infinities answer as the library does ((0, 0) gives 0, (+-0, -0) +-pi); NaN in
// gives NaN. One predicted branch keeps the edge cases off the common path.
inline float FastAtan2(float y, float x)
{
    constexpr float kPi = 3.14159265f;
    constexpr float kHalfPi = 1.57079633f;
    const float ax = fabsf(x);
    const float ay = fabsf(y);
    const bool steep = ay > ax;
    const float hi = steep ? ay : ax;
    const float lo = steep ? ax : ay;
    float t;
    if (hi > 0.0f && hi <= 3.40282347e38f) [[likely]]
        t = lo / hi; // a NaN lo carries through
    else if (hi == 0.0f && lo == 0.0f)
        return copysignf(std::signbit(x) ? kPi : 0.0f, y);
    else if (std::isinf(hi))
        t = std::isinf(lo) ? 1.0f : 0.0f + (lo - lo); // NaN when lo is
    else
        return x + y; // NaN
    float r = FastAtanSeries(t, t * t);
    if (steep)
        r = kHalfPi - r;
    if (std::signbit(x))
        r = kPi - r;
    return copysignf(r, y);
}

// A look rotation whose row 2 is the unit direction, with no roll; the identity for the zero
// vector.
cMatrix3& DirectionToMatrix(const cVector3& direction, cMatrix3& out);
cMatrix4& DirectionToMatrix(const cVector3& direction, cMatrix4& out);

// The angle triple of a rotation in degrees: about Z (roll, -180..180), about X (pitch,
// -90..90), about Y (yaw, -180..180); SetRotationDegrees(z, x, y) gives the rotation back for a
// pitch strictly between -90 and 90.
void MatrixToAngles(const cMatrix3& M, float& angleZ, float& angleX, float& angleY);
void MatrixToAngles(const cMatrix4& M, float& angleZ, float& angleX, float& angleY);

// The angle in degrees, 0 to 360, by which a turns positively about the axis (the turn that
// takes +X to +Y about +Z) to reach b: the angle between a and b when axis . (a x b) is above
// 0, 360 minus it when below. -1 when axis . (a x b) is exactly 0 (a and b parallel, opposite
// or zero, or the axis in their plane).
float AngleAroundAxis(const cVector3& a, const cVector3& b, const cVector3& axis);

// Ry(yaw) * Rx(pitch) * Rz(roll) as three rotation rows of three floats followed by a zero
// translation row: twelve floats.
void MakeRotationYXZ(float sinYaw, float cosYaw, float sinPitch, float cosPitch, float sinRoll,
                     float cosRoll, float* out12);

// v is scaled in place by 1 / length and copied to out; a length of 0 gives non-finite
// components, as the callers never pass it.
inline cVector3& NormalizeByLength(cVector3& out, cVector3& v, float length)
{
    const float inv = 1.0f / length;
    v.Set(v.x * inv, v.y * inv, v.z * inv);
    out = v;
    return out;
}

// The left-handed look-at view transform: the rows hold the camera axes in their columns and
// the eye moved to the origin. An eye closer than 0.000001 to the target gives the identity; an
// up vector along the view direction is replaced by the world Y axis, and that by the world Z
// axis.
cMatrix4& MatrixLookAt(const cVector3& eye, const cVector3& at, const cVector3& up, cMatrix4& out);

// The rotation by an angle in degrees about an axis (any length; the sense of Rz for +Z). An axis
// of length exactly 0 gives the identity.
cMatrix4& MatrixRotationAxis(const cVector3& axis, float degrees, cMatrix4& out);
