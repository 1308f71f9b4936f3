#pragma once
// The pitch and yaw of a travel direction as the direction's look matrix decomposed into angles
// gives them (DirectionToMatrix, then MatrixToAngles): yaw = atan2 (x, z), pitch = atan2 (-y,
// length in the x-z plane), in MatrixToAngles' degrees (kRadToDegAngles). Read straight from the
// direction, with no unit vector, no matrix and no library call: the path walk takes them every
// frame.
//
// Both angles run together, one in each lane of a register of two doubles: the smaller square
// over the larger, its root beside an odd polynomial in it (relative error below 1e-10, folded
// with the degrees), unfolded by the octant. Doubles carry far more than the float answer needs,
// so the one rounding at the end is the only error that shows: within half a unit in the last
// place of the exact angle. A direction with no horizontal part has yaw 0; the zero direction
// has both angles 0; infinities and NaN take the library's atan2.

#include "foundation/math/MathUtil.h"
#include "foundation/math/Vector3.h"

#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace direction_angles
{
inline constexpr double kDeg = double(kRadToDegAngles);
inline constexpr double kQuarter = 1.57079632679489661923 * kDeg; // 90 degrees
inline constexpr double kHalf = 3.14159265358979323846 * kDeg;    // 180 degrees
// atan (t) = t + t s Q (s) with s = t * t on [0, 1], in degrees: the coefficients of Q times kDeg.
inline constexpr double kQ[11] = {
    -0.33333331937281751665 * kDeg, 0.19999918388625499794 * kDeg,
    -0.14284025223335457995 * kDeg, 0.11093360423078776313 * kDeg,
    -0.08980107880614301079 * kDeg, 0.072439814401579789635 * kDeg,
    -0.05422847042170841541 * kDeg, 0.034132473161961638821 * kDeg,
    -0.016044753363279119893 * kDeg, 0.0048195871124617930858 * kDeg,
    -0.00067862523946786780336 * kDeg};
// Below any square of a float but the zero: 0 / this is 0 where 0 / 0 would not be.
inline constexpr double kTiny = 2.2250738585072014e-308;

// Infinities and NaN, seldom: the library's answer.
[[gnu::cold, gnu::noinline]] inline void Library(double x, double y, double z, cVector3& angles)
{
    angles.x = float(std::atan2(-y, std::hypot(x, z)) * kDeg);
    angles.y = float(x != 0.0 || z != 0.0 ? std::atan2(x, z) * kDeg : 0.0);
}

// One lane in plain doubles: the angle whose tangent is sqrt (num2 / den2), unfolded to the back
// half when asked, signed as the sign source. Every step is the one the lanes take.
inline double Lane(double num2, double den2, bool back, double signSource)
{
    const bool steep = num2 > den2;
    double hi = num2 > den2 ? num2 : den2;
    const double lo = num2 < den2 ? num2 : den2;
    hi = hi > kTiny ? hi : kTiny;
    const double s = lo / hi;
    const double t = std::sqrt(s);
    const double s2 = s * s, s4 = s2 * s2, s8 = s4 * s4;
    const double q = ((kQ[0] + kQ[1] * s) + (kQ[2] + kQ[3] * s) * s2) +
                     ((kQ[4] + kQ[5] * s) + (kQ[6] + kQ[7] * s) * s2) * s4 +
                     ((kQ[8] + kQ[9] * s) + kQ[10] * s2) * s8;
    const double r = t * kDeg + t * (s * q);
    const double base = steep ? kQuarter : (back ? kHalf : 0.0);
    return std::copysign(base + (steep != back ? -r : r), signSource);
}

// The angles lane by lane in plain doubles: the form for processors without two-lane doubles,
// and the one the lanes are checked against.
inline void PitchYawScalar(double x, double y, double z, cVector3& angles)
{
    const double x2 = x * x, y2 = y * y, z2 = z * z;
    const double h2 = x2 + z2;
    if (!(y2 + h2 < HUGE_VAL && x2 + z2 < HUGE_VAL)) [[unlikely]]
        return Library(x, y, z, angles);
    angles.x = float(Lane(y2, h2, false, -y));
    angles.y = float(Lane(x2, z2, z < 0.0, x));
}
} // namespace direction_angles

// The lanes' constants, each twice: kQ, then kDeg, kQuarter, kHalf, kTiny, infinity and -0;
// then -0 and 0 (the sign of lane 0 flipped).
alignas(16) extern const double g_directionAngleLanes[36];

#if defined(__SSE2__)
// The angles of the direction (x, y, z) given as the lanes (y, x) and z.
inline void DirectionPitchYawLanes(__m128d yx, double z, cVector3& angles)
{
    using namespace direction_angles;
    // Lane 0 the pitch, lane 1 the yaw: the two floats land together in angles.x and angles.y.
    // The constants are read from memory, each straight into the operation that takes it.
    const auto k = [](int i) { return _mm_load_pd(g_directionAngleLanes + 2 * i); };
    const __m128d zero = _mm_setzero_pd();
    const __m128d zz = _mm_set1_pd(z);
    const __m128d num2 = _mm_mul_pd(yx, yx); // y^2, x^2
    const __m128d den2 = _mm_add_pd(_mm_unpackhi_pd(num2, zero), _mm_mul_pd(zz, zz)); // x^2 + z^2, z^2
    // A NaN or an infinity in either square shows in their sum.
    if (_mm_movemask_pd(_mm_cmplt_pd(_mm_add_pd(num2, den2), k(15))) != 3) [[unlikely]]
        return Library(_mm_cvtsd_f64(_mm_unpackhi_pd(yx, yx)), _mm_cvtsd_f64(yx), z, angles);
    const __m128d steep = _mm_cmpgt_pd(num2, den2);
    const __m128d hi = _mm_max_pd(_mm_max_pd(num2, den2), k(14));
    const __m128d lo = _mm_min_pd(num2, den2);
    const __m128d s = _mm_div_pd(lo, hi);
    const __m128d t = _mm_sqrt_pd(s);
    const __m128d s2 = _mm_mul_pd(s, s);
    const __m128d s4 = _mm_mul_pd(s2, s2);
    const __m128d s8 = _mm_mul_pd(s4, s4);
    const auto linear = [&](int i) { return _mm_add_pd(k(i), _mm_mul_pd(k(i + 1), s)); };
    const __m128d q0 = _mm_add_pd(linear(0), _mm_mul_pd(linear(2), s2));
    const __m128d q1 = _mm_add_pd(linear(4), _mm_mul_pd(linear(6), s2));
    const __m128d q2 = _mm_add_pd(linear(8), _mm_mul_pd(k(10), s2));
    const __m128d q = _mm_add_pd(_mm_add_pd(q0, _mm_mul_pd(q1, s4)), _mm_mul_pd(q2, s8));
    __m128d r = _mm_add_pd(_mm_mul_pd(t, k(11)), _mm_mul_pd(t, _mm_mul_pd(s, q)));
    // Unfolded: 90 - r when steep, 180 - r when back, 90 + r when both; then signed.
    const __m128d back = _mm_cmplt_pd(_mm_unpacklo_pd(zero, zz), zero);
    const __m128d base =
        _mm_or_pd(_mm_and_pd(steep, k(12)), _mm_andnot_pd(steep, _mm_and_pd(back, k(13))));
    r = _mm_add_pd(base, _mm_xor_pd(r, _mm_and_pd(_mm_xor_pd(steep, back), k(16))));
    r = _mm_or_pd(r, _mm_and_pd(_mm_xor_pd(yx, k(17)), k(16))); // signed as -y, x
    _mm_storel_pi(reinterpret_cast<__m64*>(&angles.x), _mm_cvtpd_ps(r));
}
#endif

// Pitch into angles.x and yaw into angles.y (angles.z is left alone); see above.
inline void DirectionPitchYaw(double x, double y, double z, cVector3& angles)
{
#if defined(__SSE2__)
    DirectionPitchYawLanes(_mm_set_pd(x, y), z, angles);
#else
    direction_angles::PitchYawScalar(x, y, z, angles);
#endif
}

inline void DirectionPitchYaw(const cVector3& dir, cVector3& angles)
{
    DirectionPitchYaw(dir.x, dir.y, dir.z, angles);
}
