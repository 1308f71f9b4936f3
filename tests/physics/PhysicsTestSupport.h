#pragma once
// Helpers of the physics tests: seeded random shapes, and references written apart from the code
// under test in double precision: the separating-axis test of two boxes over the fifteen axes,
// the exact closest point of a turned box, and the penetration depth of two convex shapes as the
// least sum of their support functions over many directions.

#include "foundation/math/Geometry.h"
#include "physics/ColisionTests.h"

#include <array>
#include <cmath>
#include <random>

namespace phystest
{
struct tD3
{
    double x, y, z;
};
inline tD3 D(const cVector3& v)
{
    return {v.x, v.y, v.z};
}
inline tD3 Add(tD3 a, tD3 b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline tD3 Sub(tD3 a, tD3 b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline tD3 Mul(tD3 a, double s)
{
    return {a.x * s, a.y * s, a.z * s};
}
inline double Dot(tD3 a, tD3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline tD3 Cross(tD3 a, tD3 b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Len(tD3 a)
{
    return std::sqrt(Dot(a, a));
}
inline tD3 Unit(tD3 a)
{
    const double l = Len(a);
    return l > 0.0 ? Mul(a, 1.0 / l) : a;
}

// A box at the centre with the half-sizes, turned by the rotation (degrees about z, x, y) and
// derived.
tBox MakeTurnedBox(const cVector3& centre, const cVector3& half, float az, float ax, float ay);
// A random box: half-sizes 0.05 to 1 (some thin plates and 20:1 bars), a quarter with world axes.
tBox RandomBox(std::mt19937& rng, float spread);
// A random rotation (uniform angles).
void RandomAxes(std::mt19937& rng, cVector3* axes);

// The separating-axis test of two boxes in double: the least overlap and its unit axis (from A
// towards B). Returns false when an axis separates them (overlap <= 0).
struct tSatResult
{
    bool m_overlap;
    double m_depth;
    tD3 m_axis;
    int m_index; // 0-14 as the engine orders them
};
tSatResult ExactBoxBox(const tBox& a, const tBox& b);

// The closest point of the (solid) box to a point, in double, and the distance (0 inside).
tD3 ClosestOnBox(const tBox& box, tD3 p);
// The signed distance of a point to the box surface: negative inside.
double SignedBoxDistance(const tBox& box, tD3 p);

// Support functions of convex shapes: the largest projection on the unit direction.
double SupportBox(const tBox& box, tD3 n);
double SupportCylinder(const tCylinder& c, tD3 n);
double SupportSphere(const tSphere& s, tD3 n);

// The penetration depth of two convex shapes, min over unit n of hA(n) + hB(-n) (negative when
// they are apart, in which case it is a lower bound of minus the gap), with its direction (from
// A to B). Fibonacci directions, then a multi-start refinement.
template <class SA, class SB>
double PenetrationDepth(SA supportA, SB supportB, tD3* direction, int directions = 20000);
} // namespace phystest

#include "PhysicsTestSupport.inl"
