// The point, plane, ray and sphere primitives and the out-codes.

#include "physics/ColisionTests.h"

#include <cmath>

namespace
{
// Compared with the dot product of a plane normal and a direction, or with a ray's y component.
// For unit vectors it is the sine of the angle between line and plane, so about 0.057 degrees or
// less counts as parallel.
constexpr float kParallel = 0.001f;

bool Parallel(float v)
{
    return v > -kParallel && v < kParallel;
}
} // namespace

void MakeSphere(float radius, tSphere& sphere)
{
    sphere.m_center = g_vectorZero;
    sphere.m_radius = radius;
}

void makeCylinder(float radius, float halfHeight, tCylinder& cylinder)
{
    cylinder.m_center = g_vectorZero;
    cylinder.m_axis = g_axisY;
    cylinder.m_radius = radius;
    cylinder.m_halfHeight = halfHeight;
    // Distance from the centre to the rim of a cap, the farthest point of the solid: radius 3 and
    // half height 4 give 5. It has to be recomputed if either size is changed afterwards.
    cylinder.m_boundRadius = sqrtf(radius * radius + halfHeight * halfHeight);
}

int PointInBox(const cVector3& point, const tBox& box)
{
    cVector3 l;
    // In the box's own axes an oriented box becomes three independent range checks against its
    // half-sizes.
    World2Local(point, box, box.m_axes, l);
    return fabsf(l.x) <= box.m_extents[0] && fabsf(l.y) <= box.m_extents[1] &&
           fabsf(l.z) <= box.m_extents[2];
}

int PointInCylinder(const cVector3& point, const tCylinder& cylinder)
{
    const cVector3 q = VectorSubtract(point, cylinder.m_center);
    // The upright axis lets height and distance from the axis be tested apart; comparing squares
    // saves the root.
    return fabsf(q.y) <= cylinder.m_halfHeight &&
           q.x * q.x + q.z * q.z <= cylinder.m_radius * cylinder.m_radius;
}

// Walks from the start along the unit direction to the plane, whose points satisfy normal · x =
// m_dist. For the plane y = 0 and a segment from (0, 2, 0) to (0, -2, 0), v is -1 and t is 2,
// within the length 4, so the result is 1. Ending at (0, 1, 0) instead gives length 1: the same
// point is written but the result is 0.
int PlaneVsSegment(const tPlane& plane, const cVector3* segment, cVector3& out)
{
    cVector3 dir = VectorSubtract(segment[1], segment[0]);
    const float length = dir.Length();
    // A segment of zero length keeps a zero direction, so v is 0 and the parallel test returns
    // before the division.
    if (length != 0.0f)
        dir = VectorScale(dir, 1.0f / length);
    const float v = DotProduct(plane.m_normal, dir);
    if (Parallel(v))
        return 0;
    const float t = (plane.m_dist - DotProduct(plane.m_normal, segment[0])) / v;
    // The plane lies behind the start; out is left untouched.
    if (t < 0.0f)
        return 0;
    out = VectorAdd(segment[0], VectorScale(dir, t));
    return t <= length ? 1 : 0;
}

int PlaneVsRay(const tPlane& plane, const tRay& ray, cVector3& out)
{
    // The direction is not normalised here, so the parallel limit and t both scale with its
    // length.
    const float v = DotProduct(plane.m_normal, ray.m_dir);
    if (Parallel(v))
        return 0;
    const float t = (plane.m_dist - DotProduct(plane.m_normal, ray.m_origin)) / v;
    out = VectorAdd(ray.m_origin, VectorScale(ray.m_dir, t));
    return 1;
}

namespace
{
// Closest point of the line to the centre and its squared distance.
void SphereApproach(const tRay& ray, const tSphere& sphere, cVector3& closest, float& e2)
{
    // The projection is the parameter of the nearest point only for a unit direction.
    const float s = DotProduct(VectorSubtract(sphere.m_center, ray.m_origin), ray.m_dir);
    closest = VectorAdd(ray.m_origin, VectorScale(ray.m_dir, s));
    const cVector3 d = VectorSubtract(closest, sphere.m_center);
    e2 = DotProduct(d, d);
}
} // namespace

int RayInSphere(const tRay& ray, const tSphere& sphere)
{
    cVector3 closest;
    float e2;
    SphereApproach(ray, sphere, closest, e2);
    // A line that just touches the sphere is a miss here, while the overload that returns a point
    // accepts it.
    return e2 < sphere.m_radius * sphere.m_radius;
}

int RayInSphere(const tRay& ray, const tSphere& sphere, cVector3& out)
{
    cVector3 closest;
    float e2;
    SphereApproach(ray, sphere, closest, e2);
    const float r2 = sphere.m_radius * sphere.m_radius;
    if (e2 > r2)
        return 0;
    // Goes back from the closest point by half the chord to reach the entry side. With radius 5
    // and a closest distance of 3 that is 4. The test above keeps the root's argument from going
    // negative.
    out = VectorSubtract(closest, VectorScale(ray.m_dir, sqrtf(r2 - e2)));
    return 1;
}

namespace
{
// One place where the line may pass through the surface. Parameter and point may be read only when
// m_valid is nonzero, since unused side slots leave them unset.
struct tCylinderCrossing
{
    int m_valid;
    float m_t; // ray parameter
    cVector3 m_point;
};

// The candidates of a ray that is not horizontal: top cap, bottom cap, then the two side
// crossings in the order of their parameters.
void CylinderCandidates(const tRay& ray, const tCylinder& c, tCylinderCrossing out[4])
{
    const cVector3& o = ray.m_origin;
    const cVector3& d = ray.m_dir;
    const float r = c.m_radius, hh = c.m_halfHeight;
    for (int cap = 0; cap < 2; ++cap)
    {
        const float y = cap == 0 ? c.m_center.y + hh : c.m_center.y - hh;
        // Callers must have sent near-horizontal rays elsewhere, or this divides by a value at or
        // near zero.
        const float t = (y - o.y) / d.y;
        const cVector3 p(o.x + t * d.x, y, o.z + t * d.z);
        const float dx = p.x - c.m_center.x, dz = p.z - c.m_center.z;
        out[cap].m_valid = dx * dx + dz * dz < r * r;
        out[cap].m_t = t;
        out[cap].m_point = p;
    }
    // Cleared before the early returns below, which would otherwise leave both flags undefined.
    out[2].m_valid = out[3].m_valid = 0;
    // The side: the line seen from above against the circle.
    const float a = d.x * d.x + d.z * d.z;
    // A vertical ray can cross only the caps, and a is the divisor of the roots.
    if (a == 0.0f)
        return;
    const float ox = o.x - c.m_center.x, oz = o.z - c.m_center.z;
    const float b = 2.0f * (ox * d.x + oz * d.z);
    const float cc = ox * ox + oz * oz - r * r;
    const float disc = b * b - 4.0f * a * cc;
    // A tangent line gives no side crossing; the negated form also turns away a NaN.
    if (!(disc > 0.0f))
        return;
    const float root = sqrtf(disc);
    // a is positive here, so the minus root is always the smaller parameter.
    const float ts[2] = {(-b - root) / (2.0f * a), (-b + root) / (2.0f * a)};
    for (int k = 0; k < 2; ++k)
    {
        const cVector3 p = VectorAdd(o, VectorScale(d, ts[k]));
        out[2 + k].m_valid = fabsf(p.y - c.m_center.y) < hh;
        out[2 + k].m_t = ts[k];
        out[2 + k].m_point = p;
    }
}

// A horizontal ray: the closest approach to the axis and the entry point.
int HorizontalCylinder(const tRay& ray, const tCylinder& c, cVector3* out)
{
    const cVector3& o = ray.m_origin;
    const cVector3& d = ray.m_dir;
    // Only x and z are used: the direction's y is within 0.001 of zero, so its horizontal part is
    // taken as unit length.
    const float s = (c.m_center.x - o.x) * d.x + (c.m_center.z - o.z) * d.z;
    const cVector3 q = VectorAdd(o, VectorScale(d, s));
    const float hx = q.x - c.m_center.x, hz = q.z - c.m_center.z;
    const float h = sqrtf(hx * hx + hz * hz);
    if (!(h < c.m_radius && fabsf(q.y - c.m_center.y) < c.m_halfHeight))
        return 0;
    if (out)
    {
        // Half the chord at distance h from the axis; h is below the radius here, so the root is
        // real.
        const float g = sqrtf(c.m_radius * c.m_radius - h * h);
        out->Set(q.x - g * d.x, o.y, q.z - g * d.z);
    }
    return 1;
}
} // namespace

int RayInCylinder(const tRay& ray, const tCylinder& cylinder)
{
    if (Parallel(ray.m_dir.y))
        return HorizontalCylinder(ray, cylinder, nullptr);
    tCylinderCrossing c[4];
    CylinderCandidates(ray, cylinder, c);
    return c[0].m_valid || c[1].m_valid || c[2].m_valid || c[3].m_valid;
}

int RayInCylinder(const tRay& ray, const tCylinder& cylinder, cVector3& out)
{
    if (Parallel(ray.m_dir.y))
        return HorizontalCylinder(ray, cylinder, &out);
    tCylinderCrossing c[4];
    CylinderCandidates(ray, cylinder, c);
    int best = -1;
    // The smallest absolute parameter wins, so with crossings at -1 and 3 the one behind the
    // origin is returned. On a tie the earlier slot stays, which puts caps before sides.
    for (int k = 0; k < 4; ++k)
        if (c[k].m_valid && (best < 0 || fabsf(c[k].m_t) < fabsf(c[best].m_t)))
            best = k;
    if (best < 0)
        return 0;
    out = c[best].m_point;
    return 1;
}

int SphereVsPlane(const tSphere& sphere, const tPlane& plane, tColisionInfo& rec)
{
    // Minus the signed distance of the centre from the plane. A sphere of radius 1 whose centre is
    // 0.4 in front gives -0.4 and a depth of 0.6; one that just touches is reported with depth 0.
    const float a = plane.m_dist - DotProduct(plane.m_normal, sphere.m_center);
    if (a < -sphere.m_radius)
        return 0;
    rec.m_normal = plane.m_normal;
    rec.m_depth = a + sphere.m_radius;
    // The sphere's surface point farthest against the plane's normal, not a point on the plane.
    rec.m_point = VectorSubtract(sphere.m_center, VectorScale(plane.m_normal, sphere.m_radius));
    return 1;
}

int SphereVsSphere(const tSphere& a, const tSphere& b, tColisionInfo& rec)
{
    const cVector3 d = VectorSubtract(b.m_center, a.m_center);
    const float dist2 = DotProduct(d, d);
    const float sum = a.m_radius + b.m_radius;
    // Spheres that only touch are rejected here, before any root is taken.
    if (sum * sum <= dist2)
        return 0;
    const float dist = sqrtf(dist2);
    // Coinciding centres have no direction: the normal stays the zero vector and the contact point
    // becomes B's centre.
    rec.m_normal = dist != 0.0f ? VectorScale(d, 1.0f / dist) : d;
    rec.m_point = VectorSubtract(b.m_center, VectorScale(rec.m_normal, b.m_radius));
    if (dist2 >= a.m_radius * a.m_radius)
        rec.m_depth = sum - dist;
    else
        rec.m_depth = dist + b.m_radius - a.m_radius;
    return rec.m_depth > 0.001f;
}

// Each axis adds its own bit, so edge and corner regions combine them. For half-sizes of 1, the
// point (2, 0, -3) gives kOutPosX | kOutNegZ = 33; 0 means inside or on a face.
uint8_t PointRelBox(const cVector3& p, const tBox& box)
{
    const float* h = box.m_extents;
    uint8_t code = 0;
    if (p.x > h[0])
        code |= kOutPosX;
    else if (p.x < -h[0])
        code |= kOutNegX;
    if (p.y > h[1])
        code |= kOutPosY;
    else if (p.y < -h[1])
        code |= kOutNegY;
    if (p.z > h[2])
        code |= kOutPosZ;
    else if (p.z < -h[2])
        code |= kOutNegZ;
    return code;
}

uint8_t PointRelBox1(const cVector3& p, const tBox& box)
{
    return PointRelBox2(p, box, 0.001f, 0.001f, 0.001f);
}

// Works from the box's world minimum and maximum, so the point needs no transform. With m_max.x =
// 10 and a margin of 0.5, x = 10.5 sets no bit and 10.6 sets kOutPosX.
uint8_t PointRelBox1(const cVector3& p, const tAABB& box, float margin)
{
    uint8_t code = 0;
    if (p.x - box.m_max.x > margin)
        code |= kOutPosX;
    else if (box.m_min.x - p.x > margin)
        code |= kOutNegX;
    if (p.y - box.m_max.y > margin)
        code |= kOutPosY;
    else if (box.m_min.y - p.y > margin)
        code |= kOutNegY;
    if (p.z - box.m_max.z > margin)
        code |= kOutPosZ;
    else if (box.m_min.z - p.z > margin)
        code |= kOutNegZ;
    return code;
}

// Each margin widens its axis on both sides. With a half-size of 1 and a margin of 0.001, x =
// -1.0005 still counts as inside.
uint8_t PointRelBox2(const cVector3& p, const tBox& box, float mx, float my, float mz)
{
    const float* h = box.m_extents;
    uint8_t code = 0;
    if (p.x - h[0] > mx)
        code |= kOutPosX;
    else if (p.x + h[0] < -mx)
        code |= kOutNegX;
    if (p.y - h[1] > my)
        code |= kOutPosY;
    else if (p.y + h[1] < -my)
        code |= kOutNegY;
    if (p.z - h[2] > mz)
        code |= kOutPosZ;
    else if (p.z + h[2] < -mz)
        code |= kOutNegZ;
    return code;
}
