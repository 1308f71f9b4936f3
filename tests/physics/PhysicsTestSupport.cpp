/*
 * Builds boxes for the physics tests, either placed by hand or drawn from a seeded generator, and
 * works out reference answers for them in double precision. The box queries read centre, axes and
 * half-sizes straight from the shape and treat the axes as unit length and mutually perpendicular.
 * Nothing is kept between calls except the state of the caller's generator, so the number of draws
 * made affects every later shape.
 */
#include "PhysicsTestSupport.h"

namespace phystest
{
tBox MakeTurnedBox(const cVector3& centre, const cVector3& half, float az, float ax, float ay)
{
    tBox box;
    MakeBox(half.x, half.y, half.z, box);
    cMatrix3 m;
    m.SetRotationDegrees(az, ax, ay);
    box.m_center = centre;
    TransformBoxAbs(box, m);
    return box;
}

void RandomAxes(std::mt19937& rng, cVector3* axes)
{
    std::uniform_real_distribution<float> angle(-180.0f, 180.0f);
    cMatrix3 m;
    m.SetRotationDegrees(angle(rng), angle(rng), angle(rng));
    for (int i = 0; i < 3; ++i)
        axes[i] = m.GetRow(i);
}

tBox RandomBox(std::mt19937& rng, float spread)
{
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), h(0.05f, 1.0f), kind(0.0f, 1.0f);
    tBox box;
    float half[3] = {h(rng), h(rng), h(rng)};
    const float k = kind(rng);
    if (k < 0.1f)
        half[1] = 0.02f; // a thin plate
    else if (k < 0.2f)
    {
        half[0] = 1.0f; // a 20:1 bar
        half[1] = half[2] = 0.05f;
    }
    MakeBox(half[0], half[1], half[2], box);
    box.m_center.Set(spread * u(rng), spread * u(rng), spread * u(rng));
    // A fresh draw, independent of the shape choice above, so plates and bars also occur both
    // turned and unturned.
    if (kind(rng) >= 0.25f)
        RandomAxes(rng, box.m_axes);
    TransformBox(box);
    return box;
}

tSatResult ExactBoxBox(const tBox& a, const tBox& b)
{
    tD3 A[3], B[3];
    for (int i = 0; i < 3; ++i)
    {
        A[i] = D(a.m_axes[i]);
        B[i] = D(b.m_axes[i]);
    }
    const tD3 T = Sub(D(b.m_center), D(a.m_center));
    tSatResult r{true, 1e300, {0, 0, 0}, -1};
    auto test = [&](tD3 axis, int index)
    {
        const double l = Len(axis);
        // Nearly parallel edges give a cross product with no usable direction; it counts as
        // passed, since the face axes already cover that case.
        if (l < 1e-9)
            return true;
        axis = Mul(axis, 1.0 / l);
        double ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i)
        {
            ra += a.m_extents[i] * std::fabs(Dot(A[i], axis));
            rb += b.m_extents[i] * std::fabs(Dot(B[i], axis));
        }
        const double t = Dot(T, axis);
        // Half-sizes 1 and 1 with centres 1.5 apart along the axis overlap by 0.5; mere touching
        // gives 0 and counts as separated.
        const double o = ra + rb - std::fabs(t);
        if (o <= 0.0)
            return false;
        // Strictly less, so on a tie the earlier axis stays, and faces are tested before edge
        // pairs.
        if (o < r.m_depth)
        {
            r.m_depth = o;
            r.m_axis = t >= 0.0 ? axis : Mul(axis, -1.0);
            r.m_index = index;
        }
        return true;
    };
    for (int i = 0; i < 3; ++i)
        if (!test(A[i], i))
            return tSatResult{false, 0, {0, 0, 0}, -1};
    for (int j = 0; j < 3; ++j)
        if (!test(B[j], 3 + j))
            return tSatResult{false, 0, {0, 0, 0}, -1};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (!test(Cross(A[i], B[j]), 6 + 3 * i + j))
                return tSatResult{false, 0, {0, 0, 0}, -1};
    return r;
}

tD3 ClosestOnBox(const tBox& box, tD3 p)
{
    const tD3 q = Sub(p, D(box.m_center));
    tD3 out = D(box.m_center);
    for (int i = 0; i < 3; ++i)
    {
        const tD3 axis = D(box.m_axes[i]);
        double c = Dot(q, axis);
        const double h = box.m_extents[i];
        // A point inside keeps its coordinates and so comes back as itself, up to rounding.
        c = c > h ? h : (c < -h ? -h : c);
        out = Add(out, Mul(axis, c));
    }
    return out;
}

double SignedBoxDistance(const tBox& box, tD3 p)
{
    const tD3 q = Sub(p, D(box.m_center));
    double outside2 = 0.0, inside = -1e300;
    for (int i = 0; i < 3; ++i)
    {
        const double d = std::fabs(Dot(q, D(box.m_axes[i]))) - box.m_extents[i];
        if (d > 0.0)
            outside2 += d * d;
        inside = std::max(inside, d);
    }
    // Excesses 3, 4 and -1 give 5; with -0.2, -0.5 and -0.1 the nearest face decides, giving -0.1.
    return outside2 > 0.0 ? std::sqrt(outside2) : inside;
}

double SupportBox(const tBox& box, tD3 n)
{
    double h = Dot(D(box.m_center), n);
    for (int i = 0; i < 3; ++i)
        h += box.m_extents[i] * std::fabs(Dot(D(box.m_axes[i]), n));
    return h;
}

double SupportCylinder(const tCylinder& c, tD3 n)
{
    // The cylinder stands along y: for n = (0.6, 0.8, 0), half-height 1 and radius 0.5 add 0.8 +
    // 0.3.
    return Dot(D(c.m_center), n) + c.m_halfHeight * std::fabs(n.y) +
           c.m_radius * std::sqrt(n.x * n.x + n.z * n.z);
}

double SupportSphere(const tSphere& s, tD3 n)
{
    // Needs a unit n, as the radius is not scaled by its length.
    return Dot(D(s.m_center), n) + s.m_radius;
}
} // namespace phystest
